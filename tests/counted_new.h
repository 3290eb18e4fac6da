// Global operator new and delete, replaced in every form by counting versions (counted_new.cpp),
// so that a test can see which blocks a call leaves behind.
#pragma once

// Blocks allocated through any form of global operator new and not yet deleted.
long liveNewBlocks();
