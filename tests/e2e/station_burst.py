"""Lap stations tapping together, as their pages send taps: each tap a POST
with an Idempotency-Key of its own, sent again (same key) until it has an
answer, whatever happens to the program meanwhile. Every third tap's answer
is lost on purpose (the connection closed before it comes): those are sent
again at the end, after the rest. Prints one line per tap: station, team,
key, status, the answer's start. Used by station_crash.sh."""

import http.client
import os
import sys
import threading
import time

PORT = int(os.environ["PORT"])
TAPS = int(os.environ.get("TAPS", "50"))
STATIONS = [s.split(":") for s in os.environ["STATIONS"].split()]  # name:secret:team
PROGRESS = os.environ["PROGRESS"]  # a file that grows by a byte per answered tap
lock = threading.Lock()
results = []


def send(secret, team, key, read=True):
    """Sends a tap until the program takes it: its answer's status and body,
    or, without `read`, None once it is sent (the connection closed before
    the answer comes)."""
    while True:
        try:
            c = http.client.HTTPConnection("127.0.0.1", PORT, timeout=5)
            c.request("POST", "/api/lap?team=%s" % team, headers={
                "Authorization": "Bearer " + secret, "Idempotency-Key": key})
            if not read:
                c.close()
                return None
            r = c.getresponse()
            body = r.read()
            c.close()
            if r.status == 503:
                raise OSError("busy")
            return r.status, body
        except (OSError, http.client.HTTPException):
            time.sleep(0.1)


def station(name, secret, team):
    lost = []
    for i in range(TAPS):
        key = "%s.burst.%d" % (name, i)
        if i % 3 == 1:
            send(secret, team, key, read=False)
            lost.append(key)
            time.sleep(0.01)
            continue
        answer(name, secret, team, key)
        time.sleep(0.01)
    for key in lost:
        answer(name, secret, team, key)


def answer(name, secret, team, key):
    status, body = send(secret, team, key)
    with lock:
        results.append((name, team, key, status, body.decode(errors="replace")[:120]))
        with open(PROGRESS, "a") as f:
            f.write(".")


threads = [threading.Thread(target=station, args=s) for s in STATIONS]
for t in threads:
    t.start()
for t in threads:
    t.join()
for r in results:
    print(*r)
