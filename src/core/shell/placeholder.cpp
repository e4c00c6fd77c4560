namespace kl_core { int placeholder() { return 0; } }
