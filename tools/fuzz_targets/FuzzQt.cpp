// Linked into the targets that use the form: Qt and the form come up before the first
// input, so that libFuzzer's leak check per input does not see their one-time set-up.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzForm();
    return 0;
}
