// placeholder
#include "propblock/propblock.h"
