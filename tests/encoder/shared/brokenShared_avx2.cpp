// A deliberately broken ISA source for the object check's own test: it keeps an inline helper of
// "shared" code outside its ISA namespace, as the AVX2 copy of a header shared with the SSE2 path
// once did. The linker may keep this AVX2 copy for every caller; the check must name it.

namespace quenmark::shared {

__attribute__((noinline)) inline int brokenSharedHelper(int v) {
    return v * 3 + 1;
}

}  // namespace quenmark::shared

namespace TVS_ISA_NAMESPACE {

int useBrokenSharedHelper(int v) {
    return quenmark::shared::brokenSharedHelper(v);
}

}  // namespace TVS_ISA_NAMESPACE
