# Passes over a station computed apart from the program: python3-sgp4 for the
# satellite, the station carried into the TEME frame (rather than the
# satellite into the earth's), a 10 s scan and bisection.
# Input line: "line1|line2|lat_deg|lon_deg|alt_m|start_unix|hours|min_elevation_deg".
# Output: one line a pass, "aos los max_time max_elevation" (seconds since 1970, degrees).
import math
import sys
from sgp4.api import Satrec, WGS72
from sgp4.propagation import gstime

line1, line2, lat, lon, alt, start, hours, min_el = sys.stdin.readline().rstrip("\n").split("|")
lat, lon, alt = math.radians(float(lat)), math.radians(float(lon)), float(alt) / 1000.0
start, hours, min_el = float(start), float(hours), float(min_el)
sat = Satrec.twoline2rv(line1, line2, WGS72)

a, f = 6378.137, 1 / 298.257223563
e2 = f * (2 - f)
n = a / math.sqrt(1 - e2 * math.sin(lat) ** 2)
site = ((n + alt) * math.cos(lat) * math.cos(lon), (n + alt) * math.cos(lat) * math.sin(lon),
        (n * (1 - e2) + alt) * math.sin(lat))
up = (math.cos(lat) * math.cos(lon), math.cos(lat) * math.sin(lon), math.sin(lat))


def rotate(v, theta):
    c, s = math.cos(theta), math.sin(theta)
    return (c * v[0] - s * v[1], s * v[0] + c * v[1], v[2])


def elevation(t):
    whole = math.floor(t / 86400.0)
    jd, fr = 2440587.5 + whole, (t - whole * 86400.0) / 86400.0
    e, r, _ = sat.sgp4(jd, fr)
    if e != 0:
        raise SystemExit("propagation error %d" % e)
    theta = gstime(jd + fr)
    s, u = rotate(site, theta), rotate(up, theta)
    rho = [r[i] - s[i] for i in range(3)]
    dist = math.sqrt(sum(x * x for x in rho))
    return math.degrees(math.asin(sum(rho[i] * u[i] for i in range(3)) / dist)) - min_el


def cross(below, above):
    while abs(above - below) > 1e-4:
        mid = 0.5 * (below + above)
        if elevation(mid) > 0:
            above = mid
        else:
            below = mid
    return 0.5 * (below + above)


step = 10.0
t = start
aos = None
if elevation(t) > 0:
    back = t
    while elevation(back) > 0:
        back -= step
    aos = cross(back, back + step)
while t < start + hours * 3600.0:
    v, vn = elevation(t), elevation(t + step)
    if aos is None and v <= 0 < vn:
        aos = cross(t, t + step)
    elif aos is not None and v > 0 >= vn:
        los = cross(t + step, t)
        best_t = max((aos + k for k in range(int(los - aos) + 1)), key=elevation)
        lo, hi = best_t - 1.0, best_t + 1.0
        while hi - lo > 1e-3:
            m1, m2 = lo + (hi - lo) / 3, hi - (hi - lo) / 3
            if elevation(m1) < elevation(m2):
                lo = m1
            else:
                hi = m2
        peak = 0.5 * (lo + hi)
        print("%.4f %.4f %.4f %.6f" % (aos, los, peak, elevation(peak) + min_el))
        aos = None
    t += step
