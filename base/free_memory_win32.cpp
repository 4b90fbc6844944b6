/*
 * Gives the C runtime heap's free memory back to the system through _heapmin.
 */
#include "base/free_memory.h"

#include <malloc.h>

namespace velkaro {

void ReturnFreeMemory() { _heapmin(); }

}  // namespace velkaro
