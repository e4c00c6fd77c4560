/* A library by the right name that lacks DisplayMySQLSetup. */
int SomethingElse(void) { return 42; }
