# Prints the folder of Debian's python3-sgp4, which holds SGP4-VER.TLE and tcppver.out.
import os
import sgp4

print(os.path.dirname(os.path.abspath(sgp4.__file__)))
