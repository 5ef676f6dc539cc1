#include "low/Low.h"

// Belongs to low.
void Low::Stop() {}
