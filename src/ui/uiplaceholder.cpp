// The windows library grows with the windows; this keeps it non-empty.
namespace kl_ui { int placeholder() { return 0; } }
