// The writer thread of the game files.
#include "SaveWriter.h"

#include <chrono>

TSaveWriter::TSaveWriter() {
    try {
        FThread = std::thread([this] { Loop(); });
    } catch (const std::exception &) {
        // No thread: the jobs run where they are handed over.
    }
}

TSaveWriter::~TSaveWriter() {
    const bool Idle = WaitIdle(EndWaitMs);
    {
        const std::lock_guard Lock(FMutex);
        FStop = true;
    }
    FChanged.notify_all();
    if (FThread.joinable()) {
        // Joining waits for the job without a limit, so it is done only when the wait above saw no
        // job running.
        if (Idle)
            FThread.join();
        else
            FThread.detach();
    }
}

void TSaveWriter::Loop() {
    std::unique_lock Lock(FMutex);
    for (;;) {
        FChanged.wait(Lock, [this] { return FStop || FJob; });
        // The job is tested before the stop: one handed over before FStop was set still runs, and
        // the next round ends the thread.
        if (!FJob)
            return;
        TJob Job = std::move(FJob);
        FJob = nullptr;
        // The job runs unlocked, so TryPost and IsBusy can answer meanwhile.
        Lock.unlock();
        // A job reports its own failures; one that throws anyway must not end the writer.
        try {
            Job();
        } catch (...) {
        }
        // Whatever the job captured is released before FBusy falls, so a waiter that sees no job
        // running finds it gone.
        Job = nullptr;
        Lock.lock();
        FBusy = false;
        FChanged.notify_all();
    }
}

bool TSaveWriter::TryPost(TJob &AJob) {
    if (!HasThread()) {
        AJob();
        return true;
    }
    {
        const std::lock_guard Lock(FMutex);
        if (FBusy || FStop)
            return false;
        // Set at the handover, not when Loop picks the job up, so a second job cannot overwrite
        // FJob in between.
        FBusy = true;
        FJob = std::move(AJob);
    }
    FChanged.notify_all();
    return true;
}

bool TSaveWriter::WaitIdle(int AWaitMs) {
    std::unique_lock Lock(FMutex);
    return FChanged.wait_for(Lock, std::chrono::milliseconds(AWaitMs), [this] { return !FBusy; });
}

bool TSaveWriter::Run(TJob AJob, int AWaitMs) {
    if (!HasThread()) {
        AJob();
        return true;
    }
    // Both waits share one deadline: of 60000 ms, an earlier job taking 20000 leaves 40000.
    const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AWaitMs);
    std::unique_lock Lock(FMutex);
    if (!FChanged.wait_until(Lock, Until, [this] { return !FBusy; }) || FStop)
        return false;
    FBusy = true;
    FJob = std::move(AJob);
    FChanged.notify_all();
    return FChanged.wait_until(Lock, Until, [this] { return !FBusy; });
}

bool TSaveWriter::IsBusy() const {
    const std::lock_guard Lock(FMutex);
    return FBusy;
}
