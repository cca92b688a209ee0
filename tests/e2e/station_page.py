"""The station pages' scenario (see station_page.sh): a real browser drives
two stations' pages on the running program and checks, through the web view's
state and lap log, that each tap counted exactly once and when."""

import csv
import datetime
import io
import json
import os
import signal
import sys
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(__file__))
import cdp  # noqa: E402

PORT = int(os.environ["PORT"])
APP = int(os.environ["APP"])
WORK = os.environ["WORK"]
BASE = "http://127.0.0.1:%d" % PORT
OPERATOR = "operator-secret-0123456789"
NORTH = "north-marshal-0123456789"
SOUTH = "south-marshal-0123456789"
LOOPS = 99


def get(path):
    with urllib.request.urlopen(BASE + path, timeout=20) as r:
        return r.read().decode()


def post(path, secret):
    request = urllib.request.Request(BASE + path, method="POST",
                                     headers={"Authorization": "Bearer " + secret})
    try:
        with urllib.request.urlopen(request, timeout=20) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"{}")


def counts():
    return json.loads(get("/state.json"))["counts"]


def laps():
    """The lap log of the run: (wall ms, team, change, source) in order."""
    rows = list(csv.DictReader(io.StringIO(get("/laps.csv"))))
    out = []
    for row in rows:
        t = datetime.datetime.strptime(row["time"], "%Y-%m-%dT%H:%M:%S.%fZ")
        ms = int(t.replace(tzinfo=datetime.timezone.utc).timestamp() * 1000 + 0.5)
        out.append((ms, int(row["team"]), int(row["change"]), row["source"]))
    return out


def check(condition, what):
    if not condition:
        raise AssertionError(what)
    print("ok:", what, flush=True)


def settled(tab, taps):
    """Waits until the page has an answer to all its taps, `taps` in all."""
    tab.wait("zentrelStation.queue().length === 0 && zentrelStation.answered() === %d" % taps,
             timeout=60, what="%d taps answered" % taps)


def states(tab, n):
    return tab.eval("zentrelStation.done().slice(0, %d).map(t => t.state)" % n)


def page(browser, secret):
    tab = browser.tab(BASE + "/station#k=" + secret)
    tab.wait("document.querySelector('#team1, #team3') !== null", what="the station's buttons")
    return tab


def ready(tab, team):
    tab.wait("(() => { const b = document.querySelector('#team%d');"
             " return b && !b.disabled; })()" % team, what="team %d's button enabled" % team)


def main():
    log = open(os.path.join(WORK, "browser.log"), "a")
    browser = cdp.Browser(os.environ["BROWSER"], os.path.join(WORK, "profile"), log)
    try:
        scenario(browser)
    finally:
        browser.close()


def scenario(browser):
    north = page(browser, NORTH)
    south = page(browser, SOUTH)
    check(north.eval("document.querySelector('#team3') === null") and
          south.eval("document.querySelector('#team1') === null"),
          "each page has buttons for its own teams only")
    check(post("/api/start", OPERATOR)[0] == 200, "the operator starts the run")
    ready(north, 1)
    ready(south, 3)

    # Taps on two stations count.
    for team in (1, 1, 2):
        north.tap("#team%d" % team)
        time.sleep(0.05)
    for _ in range(2):
        south.tap("#team3")
        time.sleep(0.05)
    settled(north, 3)
    settled(south, 2)
    check(states(north, 3) == ["counted"] * 3 and states(south, 2) == ["counted"] * 2,
          "the pages say counted")
    check(counts()[:4] == [LOOPS - 2, LOOPS - 1, LOOPS - 2, LOOPS], "taps on two stations count")
    north.wait("document.querySelector('#team1 .count').textContent === '%d'" % (LOOPS - 2),
               what="the page shows team 1's laps to go")
    north.screenshot(os.path.join(WORK, "station-page.png"))

    # A station can't count another's team, nor start or stop.
    check(post("/api/lap?team=3", NORTH)[0] == 403, "north can't count team 3")
    check(post("/api/stop", NORTH)[0] == 403 and post("/api/start", NORTH)[0] == 403,
          "a station can't stop or start")

    # The program stopped (SIGSTOP) while a tap is on its way: the page waits,
    # gives up on it, sends it again; once the program goes on it counts once.
    os.kill(APP, signal.SIGSTOP)
    try:
        north.tap("#team2")
        # The page gives up waiting for the answer and keeps the tap.
        north.wait("zentrelStation.queue().length === 1 && "
                   "zentrelStation.queue()[0].state === 'queued'", timeout=60,
                   what="the tap kept as queued")
        check(north.eval("zentrelStation.queue().length") == 1, "the tap waits as queued")
    finally:
        os.kill(APP, signal.SIGCONT)
    settled(north, 4)
    check(counts()[1] == LOOPS - 2, "a tap whose answer was lost and that was sent again counts once")

    # The answer cut off on its way back (the program counted it): sent again,
    # it is answered as the first time and counts nothing more.
    north.call("Fetch.enable", {"patterns": [{"urlPattern": "*/api/lap*", "requestStage": "Response"}]})
    north.tap("#team1")
    paused = wait_event(browser, north, "Fetch.requestPaused")
    north.call("Fetch.failRequest", {"requestId": paused["requestId"], "errorReason": "ConnectionReset"})
    north.call("Fetch.disable")
    settled(north, 5)
    check(counts()[0] == LOOPS - 3, "a tap whose answer was cut off counts once")

    # 50 taps while the program can't be reached, then all of them, in order,
    # each timed when it was tapped (within the clock offset the page measured).
    before = len(laps())
    os.kill(APP, signal.SIGSTOP)
    try:
        for i in range(50):
            north.tap("#team%d" % (1 + i % 2))
            time.sleep(0.03)
        check(north.eval("zentrelStation.queue().length") == 50, "50 taps are queued")
        taps = north.eval("zentrelStation.queue().map(t => [t.team, t.at])")
        offset = north.eval("zentrelStation.offset()")
    finally:
        os.kill(APP, signal.SIGCONT)
    settled(north, 55)
    check(counts()[:2] == [LOOPS - 28, LOOPS - 27], "50 taps made while away count once each")
    new = laps()[before:]
    check([(team, change) for _, team, change, _ in new] == [(t, -1) for t, _ in taps],
          "in the order they were tapped")
    worst = max(abs(ms - at) for (ms, _, _, _), (_, at) in zip(new, taps))
    print("the page's clock offset: %s ms; a lap's time from its tap: at most %d ms" % (offset, worst))
    check(worst <= 100 and all("timed by its clock" in source for _, _, _, source in new),
          "each is timed when it was tapped")

    # Taps queued (the requests fail at once), the page reloaded: none lost.
    north.call("Network.setBlockedURLs", {"urls": ["*/api/lap*"]})
    for _ in range(10):
        north.tap("#team1")
        time.sleep(0.03)
    north.wait("zentrelStation.queue().length === 10 && !zentrelStation.online()",
               what="10 taps queued, no connection")
    north.eval("window.beforeReload = true")
    north.call("Page.reload")
    north.wait("!window.beforeReload && window.zentrelStation && "
               "zentrelStation.queue().length === 10",
               what="the reloaded page has its 10 queued taps")
    north.call("Network.setBlockedURLs", {"urls": []})
    settled(north, 65)
    check(counts()[0] == LOOPS - 38, "10 taps queued over a reload count once each")

    # An old tab after STOP and START: its queued taps count nothing in the new run.
    north.call("Network.setBlockedURLs", {"urls": ["*/api/lap*"]})
    for _ in range(3):
        north.tap("#team1")
        time.sleep(0.03)
    north.wait("zentrelStation.queue().length === 3", what="3 taps queued")
    check(post("/api/stop", OPERATOR)[0] == 200 and post("/api/start", OPERATOR)[0] == 200,
          "the operator stops and starts a new run")
    run = json.loads(get("/state.json"))["run"]
    north.wait("JSON.parse(localStorage.getItem(Object.keys(localStorage)[0])).state.run === %d" % run,
               what="the page sees the new run")
    north.call("Network.setBlockedURLs", {"urls": []})
    settled(north, 68)
    refused = north.eval("zentrelStation.done().slice(0, 3).map(t => t.state + ': ' + t.why)")
    check(all(r.startswith("refused: This was tapped in another run") for r in refused),
          "the old run's taps are refused: %s" % refused[0])
    check(counts()[0] == LOOPS, "and count nothing in the new run")


def wait_event(browser, tab, method, timeout=20):
    until = time.time() + timeout
    while time.time() < until:
        with browser.lock:
            for i, m in enumerate(browser.events):
                if m.get("method") == method and m.get("sessionId") == tab.session:
                    return browser.events.pop(i)["params"]
            browser.lock.wait(0.2)
    raise AssertionError("no " + method)


main()
