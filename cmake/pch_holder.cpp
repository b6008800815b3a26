// The source of the targets that only make a precompiled header for others to share (see
// VELKOR_SHARED_PCH in cmake/VelkorModule.cmake).
#ifdef VELKOR_PCH_HOLDER_MAIN
int main() { return 0; }
#endif
