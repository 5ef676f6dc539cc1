#pragma once

// Bullet allocates through its own hook, not operator new: this counts those calls too.

// Routes Bullet's aligned allocations through a counter; call before any Bullet object is made.
void CountBulletAllocations();

// HeapAllocations() plus Bullet's own allocations so far.
long long AllHeapAllocations();
