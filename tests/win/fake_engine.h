#pragma once

// Stands in for the UI engine, which cannot run here: its view is a plain child window, its
// "frame" a posted message, and it writes down what the host asked of it.

#include "ui_engine.h"

#include <string>
#include <vector>

namespace velmora::test {

class FakeEngine : public win::UiEngine
{
public:
    struct Options
    {
        unsigned dpi = 96;
        bool engineFails = false;
        bool viewFails = false;
        // A top-level message the engine claims, and what it answers.
        UINT consumedMessage = 0;
        LRESULT consumedResult = 0;
        // Also append every event to this file, for a test in another process.
        std::wstring reportPath;
    };

    // Options from VELMORA_FAKE_DPI, VELMORA_FAKE_FAILURE (engine|view), VELMORA_FAKE_REPORT.
    static Options optionsFromEnvironment();

    explicit FakeEngine(Options options);

    // "project <assets>|<icu>|<library>|<entry point>", "argument <text>",
    // "console open|none[ debugged]", "view <w>x<h>",
    // "services", "redraw", "frame", "fonts", "resync", "released", in order of arrival.
    const std::vector<std::string> &events() const { return m_events; }
    const std::vector<UINT> &offeredMessages() const { return m_offered; }
    HWND lastView() const { return m_lastView; }

    std::wstring assetFolderName() const override;
    unsigned monitorDpi(HMONITOR monitor) override;
    std::unique_ptr<win::ViewController>
    createViewController(int width, int height, const win::EngineProject &project) override;
    void resyncOutputStreams() override;

    void record(std::string event);
    void offered(UINT message) { m_offered.push_back(message); }

private:
    Options m_options;
    std::vector<std::string> m_events;
    std::vector<UINT> m_offered;
    HWND m_lastView = nullptr;
};

} // namespace velmora::test
