#include "ConfigTestSupport.h"
