// Placeholder: door core.
#include "door/door.h"
