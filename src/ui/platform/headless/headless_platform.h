// The headless backend: the shared desktop with a scripted input queue and a virtual clock that
// moves only while the interpreter waits or polls. Used by every automated test and by batch
// runs; message boxes go to standard error and are answered OK.
//
// Time. The virtual clock advances by what the interpreter chose to sleep in pump(): a timed
// pause of n centiseconds takes n virtual centiseconds and no real time, and a message shown
// "for 4 seconds" stays for 400 virtual centiseconds, that is for as long as the program waits
// in that time, however fast the run is.
//
// Delivery. A script entry is delivered when the interpreter waits for input with nothing
// pending and at least 20 virtual centiseconds (or the wait:N before it) have passed since the
// previous one. A checkpoint is taken once everything before it was delivered and consumed and
// the interpreter has then waited 50 virtual centiseconds with nothing pending: a timed pause
// running at a checkpoint is part of that waiting, so a pause of 50 cs or more is snapshot while
// it runs, with its marker on the message line. After the last entry comes an implicit
// "@check final"; a program that starts closing its windows before then (it ends) leaves the
// screen as it was at that moment, and one that never waits again, the screen at its end.
//
// Never hanging. With the script used up (or none given) and the program still waiting, the
// current window gets a close request, as a click on its close box sends it; if the program
// then waits on, the run is given up: a message on standard error, and the waits end the run
// with exit code 124.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/system.h"
#include "ui/platform/backend.h"
#include "ui/platform/desktop_platform.h"
#include "ui/platform/headless/key_script.h"

namespace kelp::platform {

class HeadlessPlatform : public DesktopPlatform {
public:
    static constexpr uint32_t kDeliveryGapCs = 20;
    static constexpr uint32_t kCheckpointIdleCs = 50;
    static constexpr uint32_t kGiveUpIdleCs = 50;
    static constexpr int kExitWhenAbandoned = 124;

    HeadlessPlatform();
    ~HeadlessPlatform() override;

    const char* name() const override { return "headless"; }
    bool pump(uint32_t max_sleep_cs, bool waiting) override;
    bool abandoned() const override { return abandoned_; }
    bool answers_boxes_itself() const override { return script_.empty(); }
    MessageBoxAnswer message_box(const std::string& title, const std::string& text, MessageBoxKind kind,
                                 MessageBoxIcon icon) override;

    void set_script(std::vector<ScriptEntry> entries);
    // Snapshots go to `path` (emptied first); false when it cannot be written.
    bool set_screen_file(const std::string& path);
    // The end of the run: the final snapshot when none was taken, a word about entries the
    // program never asked for.
    void finish();

    // The virtual clock, in centiseconds.
    uint32_t virtual_cs() const { return virtual_cs_; }
    void advance(uint32_t cs) { virtual_cs_ += cs; }

protected:
    uint32_t now_cs() override { return virtual_cs_; }
    // A window closing after the script ended leaves the screen before it as "final".
    void window_closing() override;

private:
    void deliver(const ScriptEntry& e);
    void click(const ScriptEntry& e, int button, int row, int col, int times);
    void snapshot(const std::string& name);
    // Passes the wait lines after an entry completed at the present time.
    void take_waits();

    std::vector<ScriptEntry> script_;
    size_t pos_ = 0;
    uint32_t virtual_cs_ = 0;
    uint32_t due_ = 0;          // the next event is not delivered before this time
    uint32_t idle_cs_ = 0;      // waited with nothing pending since the last event
    bool final_taken_ = false;
    bool close_sent_ = false;
    bool abandoned_ = false;
    bool finished_ = false;
    std::FILE* screen_ = nullptr;
};

// The host services of a headless run: the real ones, but for the clock, which is the headless
// platform's virtual clock, and the system clock, which batch runs and tests never change.
class HeadlessSystem : public host::System {
public:
    explicit HeadlessSystem(const HeadlessPlatform& platform) : platform_(platform) {}
    uint32_t clock_cs() override { return platform_.virtual_cs(); }
    bool set_local_time(const host::LocalTime&) override { return false; }

private:
    const HeadlessPlatform& platform_;
};

// Installs a headless platform as the window system and its HeadlessSystem as the host services;
// returns the platform.
HeadlessPlatform& use_headless();

}  // namespace kelp::platform
