// Placeholder until the quit request handler is written.
#include "QuitRequest.h"
