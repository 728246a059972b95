// The application shell: for now only the two class-wide lifecycle flags the game scene reads.
#pragma once

class AppShell {
public:
    // True exactly while a game scene exists.
    static bool is_in_game;
    // Set when the app went to the background during a game; the game scene clears it.
    static bool is_hide;
};
