#pragma once

// Blocks of the global operator new not yet deleted, in this program (it links tank_counting_new).
long long LiveBlocks();
