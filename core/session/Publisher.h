#pragma once

#include "BoardOutput.h"
#include "BoardWebView.h"
#include "SessionView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The web view and what it is given: the board and the state, once per turn
// of the event loop however many changes came in it, and only after what must
// be written first is (the journal).
class Publisher {
public:
    // `board` is what is published; `state` the run's state at publication;
    // `beforePublish` what must happen first (the journal's commit).
    Publisher(EventLoop& loop, const BoardOutput& board, std::function<BoardState()> state,
              std::function<void()> beforePublish);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // The web view listens on `where` ("<port>" or "<address>:<port>"), with
    // the last run's lap log from the journal at `journalPath` ("" when there
    // is no journal) and, when `control` is given, the remote control with
    // `secret`. False with why when it can't listen (then there is none).
    bool Start(const std::string& where, const std::string& journalPath, const std::string& secret,
               BoardWebView::ControlSink control, std::string* error,
               std::vector<std::pair<int, std::string>> stations = {});
    // The web view ends (its thread reads the journal: before the journal goes).
    void Stop() { m_web.reset(); }

    // Something shown changed: published in this turn of the event loop.
    void Changed();
    // The answer to a remote control request, after what it changed is
    // published.
    void Answer(uint64_t id, int status, std::string body);
    // Told the state at each publication besides the web view (the broker),
    // with or without a web view.
    void SetStateSink(std::function<void(const BoardState&)> sink) { m_sink = std::move(sink); }
    // Called at each publication once the board is read (tests).
    void SetObserver(std::function<void()> observer) { m_observer = std::move(observer); }

    BoardWebView* WebView() const { return m_web.get(); }

private:
    void PublishNow();

    EventLoop& m_loop;
    const BoardOutput& m_board;
    std::function<BoardState()> m_state;
    std::function<void()> m_beforePublish;
    std::function<void()> m_observer;
    std::function<void(const BoardState&)> m_sink;
    std::unique_ptr<BoardWebView> m_web;
    bool m_pending = false;
    std::vector<uint32_t> m_pixels; // reused at each publication
};

// The web view's /laps.csv: the last run's lap log in the journal at
// `journalPath`, read piece by piece (just the header while there is no run).
BoardWebView::LapsSource LapLogOfLastRun(const std::string& journalPath);
