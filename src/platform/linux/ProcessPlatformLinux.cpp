#include <malloc.h>

#include "platform/ProcessPlatform.h"

void ProcessPlatform::ReturnFreedMemory() {
    // The C library keeps freed heap pages resident, and after a large block has been freed it
    // serves even large requests from the heap; trimming releases the free pages everywhere in
    // it, not only at its end.
    malloc_trim(0);
}
