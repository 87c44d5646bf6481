#pragma once

// Registers the player screen (VideoDisplayViewController) as what
// PlayerScreen::make() makes, and the engine's whitelist as the check of
// PlayerScreen::acceptsStream. Start-up calls it once; a test that opens
// the real player from another screen calls it too.
void registerPlayerScreen();
// Forgets both (a test's tear-down).
void forgetPlayerScreen();
