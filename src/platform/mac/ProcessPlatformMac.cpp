#include <malloc/malloc.h>

#include "platform/ProcessPlatform.h"

void ProcessPlatform::ReturnFreedMemory() {
    // Every zone gives back as much of its free memory as it can.
    malloc_zone_pressure_relief(nullptr, 0);
}
