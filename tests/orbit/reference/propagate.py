# Reads "line1|line2|jd|fraction" or "line1|line2|tsince:minutes" lines and
# prints, for each, the reference propagator's error code, position (km) and
# velocity (km/s) in TEME: "code x y z vx vy vz".
import sys
from sgp4.api import Satrec, WGS72

cache = {}
for row in sys.stdin:
    row = row.rstrip("\n")
    if not row:
        continue
    line1, line2, when = row.split("|")
    key = (line1, line2)
    if key not in cache:
        cache[key] = Satrec.twoline2rv(line1, line2, WGS72)
    sat = cache[key]
    if when.startswith("tsince:"):
        e, r, v = sat.sgp4_tsince(float(when[len("tsince:"):]))
    else:
        jd, fr = when.split()
        e, r, v = sat.sgp4(float(jd), float(fr))
    print(e, *("%.9f" % x for x in r), *("%.12f" % x for x in v))
