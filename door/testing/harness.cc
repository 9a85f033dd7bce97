#include "door/testing/harness.h"
