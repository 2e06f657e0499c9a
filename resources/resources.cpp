// Anchor of the resource library; the pictures themselves are compiled in by CMake.
namespace resources {
int Anchor() { return 0; }
}  // namespace resources
