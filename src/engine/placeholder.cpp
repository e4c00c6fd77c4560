namespace kl_engine { int placeholder() { return 0; } }
