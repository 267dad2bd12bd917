#include "app/AppIdentity.h"
