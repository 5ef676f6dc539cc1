/*
 * Gives Run an empty body, so calling it does nothing.
 */
#include "low/Low.h"

void Low::Run() {}
