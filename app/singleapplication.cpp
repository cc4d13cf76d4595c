#include "app/singleapplication.h"
