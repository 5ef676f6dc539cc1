#pragma once

// Calls of the global operator new in this program so far.
long long HeapAllocations();
