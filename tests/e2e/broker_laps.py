"""Laps sent to the program's remote control, as other equipment sends them:
POST /api/lap?team=N with an Idempotency-Key of its own, on one connection
kept open, sent again (same key) until answered. Teams take turns.

  broker_laps.py PORT SECRET COUNT TEAMS PREFIX [RATE] [GIVE_UP]

RATE: laps a second (0: as fast as answered). GIVE_UP=1: stop once the
program has been gone for a second (it was killed). Prints one line per lap
answered: key, team, status, when sent and when answered (seconds since
1970); the keys not answered go to stderr as "unanswered KEY TEAM"."""

import http.client
import sys
import time

port, secret, count, teams, prefix = (int(sys.argv[1]), sys.argv[2], int(sys.argv[3]),
                                      int(sys.argv[4]), sys.argv[5])
rate = float(sys.argv[6]) if len(sys.argv) > 6 else 0.0
give_up = len(sys.argv) > 7 and sys.argv[7] == "1"
conn = None


def post(team, key):
    """The status of the lap's answer, or None when the program is gone."""
    global conn
    gone_since = None
    while True:
        try:
            if conn is None:
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            conn.request("POST", "/api/lap?team=%d" % team, headers={
                "Authorization": "Bearer " + secret, "Idempotency-Key": key})
            r = conn.getresponse()
            r.read()
            if r.status == 503:
                raise OSError("busy")
            return r.status
        except (OSError, http.client.HTTPException):
            if conn is not None:
                conn.close()
            conn = None
            now = time.time()
            gone_since = gone_since or now
            if give_up and now - gone_since > 1.0:
                return None
            time.sleep(0.05)


start = time.time()
given_up = False
for i in range(count):
    team = i % teams + 1
    key = "%s.%d" % (prefix, i)
    if rate > 0:
        wait = start + i / rate - time.time()
        if wait > 0:
            time.sleep(wait)
    if given_up:
        print("unanswered %s %d" % (key, team), file=sys.stderr)
        continue
    sent = time.time()
    status = post(team, key)
    if status is None:
        given_up = True
        print("unanswered %s %d" % (key, team), file=sys.stderr)
        continue
    print("%s %d %d %.3f %.3f" % (key, team, status, sent, time.time()), flush=True)
