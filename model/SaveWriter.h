// The one thread that writes the game files for the game's whole life: made once, at the start,
// so that no write needs a thread of its own (making one fails when address space runs short).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TSaveWriter {
  public:
    using TJob = std::function<void()>;

    // Makes the thread. When the system refuses one, every job runs on the caller's thread
    // instead: the game is saved all the same, only the window waits for it.
    TSaveWriter();
    // Waits for the job in hand at most EndWaitMs, then ends the thread (a job that is still
    // running then is left to the end of the process).
    ~TSaveWriter();
    TSaveWriter(const TSaveWriter &) = delete;
    TSaveWriter &operator=(const TSaveWriter &) = delete;

    // How long an end of the game waits for the write before its own, in milliseconds: an
    // autosave's append takes milliseconds and its fold stops when asked, so only a hung disk
    // takes longer, and Windows ends a program that keeps the end of a session waiting ~5 s.
    static constexpr int EndWaitMs = 4000;
    // How long an end waits for its own write: writing the largest field whole to a slow disk.
    static constexpr int EndWriteWaitMs = 60000;

    // Hands AJob over when no job is running and returns true; false, with AJob not taken,
    // while one runs. Never waits.
    bool TryPost(TJob &AJob);
    // Waits at most AWaitMs until no job runs; true when none does.
    bool WaitIdle(int AWaitMs);
    // Runs AJob and waits for it, at most AWaitMs for the job before it and for it; true when
    // it ran to its end in that time (a job that did not goes on by itself).
    bool Run(TJob AJob, int AWaitMs);
    bool IsBusy() const;
    bool HasThread() const { return FThread.joinable(); }

  private:
    void Loop();

    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    TJob FJob;
    bool FBusy = false;
    bool FStop = false;
    std::thread FThread;
};
