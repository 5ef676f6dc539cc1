/*
 * Declares a class without state and its two parameterless methods.
 */
#pragma once

class Low {
public:
    void Run();
    void Stop();
};
