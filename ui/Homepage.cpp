// Placeholder until the homepage link is written.
#include "Homepage.h"
