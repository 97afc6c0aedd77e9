// A library in a plug-in's place that lacks the registration function.
extern "C" __attribute__((visibility("default"))) int qmUnrelatedFunction() {
    return 42;
}
