// Sidereal time, the earth's figure, the station's view and the sun's shadow
// against worked examples and geometry that admits one answer.
#include "frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sun.h"

namespace tarvik::orbit {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

TEST(Frames, SiderealTimeOfTheTextbookExample) {
    // 1992-08-20 12:14 UT1: 152.578787810° (Vallado, example 3-5).
    EXPECT_NEAR(greenwichSiderealAngle(2448854.5 + (12 * 60 + 14) / 1440.0) / kDegree, 152.578787810,
                1e-6);
    EXPECT_NEAR(julianDayOfUnix(0.0), 2440587.5, 0.0);
}

TEST(Frames, GeodeticPlacesGoThereAndBack) {
    const Geodetic places[] = {{0, 0, 0},          {49.2, 16.6, 0.25}, {-33.9, 151.2, 0.04},
                               {89.9999, 45, 500}, {-90, 0, 10},       {12.5, -179.99, 35786}};
    for (const Geodetic& p : places) {
        const Geodetic back = toGeodetic(fromGeodetic(p));
        EXPECT_NEAR(back.latitudeDeg, p.latitudeDeg, 1e-9);
        if (std::fabs(p.latitudeDeg) < 90) {
            EXPECT_NEAR(back.longitudeDeg, p.longitudeDeg, 1e-9);
        }
        EXPECT_NEAR(back.altitudeKm, p.altitudeKm, 1e-6);
    }
    // The equator's radius and the pole's are WGS-84's.
    EXPECT_NEAR(fromGeodetic({0, 0, 0})[0], 6378.137, 1e-9);
    EXPECT_NEAR(fromGeodetic({90, 0, 0})[2], 6356.752314245, 1e-6);
}

TEST(Frames, TheStationSeesWhatLiesAboveItAndAlongItsAxes) {
    const Station station{49.2, 16.6, 250.0};
    const Vector3 site = fromGeodetic({49.2, 16.6, 0.25});
    const Vector3 up = fromGeodetic({49.2, 16.6, 500.25});  // 500 km straight up
    EarthFixed sat{up, {0, 0, 0}};
    LookAngles look = lookAngles(station, sat);
    EXPECT_NEAR(look.elevationDeg, 90.0, 1e-6);
    EXPECT_NEAR(look.rangeKm, 500.0, 1e-6);
    // Moving straight up at 1 km/s: range rate +1.
    for (int i = 0; i < 3; ++i) sat.velocity[i] = (up[i] - site[i]) / 500.0;
    EXPECT_NEAR(lookAngles(station, sat).rangeRateKmS, 1.0, 1e-9);

    // Due north, east, south and west along the local level.
    const double lat = 49.2 * kDegree, lon = 16.6 * kDegree;
    const Vector3 north{-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon),
                        std::cos(lat)};
    const Vector3 east{-std::sin(lon), std::cos(lon), 0};
    struct Case {
        Vector3 direction;
        double azimuth;
    } cases[] = {{north, 0},
                 {east, 90},
                 {{-north[0], -north[1], -north[2]}, 180},
                 {{-east[0], -east[1], -east[2]}, 270}};
    for (const Case& c : cases) {
        EarthFixed level{{site[0] + 100 * c.direction[0], site[1] + 100 * c.direction[1],
                          site[2] + 100 * c.direction[2]},
                         {0, 0, 0}};
        look = lookAngles(station, level);
        EXPECT_NEAR(std::fmod(look.azimuthDeg + 360.0 - c.azimuth + 180.0, 360.0) - 180.0, 0.0,
                    1e-6)
            << c.azimuth;
        EXPECT_NEAR(look.elevationDeg, 0.0, 1e-6);
    }
}

TEST(Frames, TemeTurnsByTheSiderealAngleAndTheEarthsRotationLeavesTheVelocity) {
    const double jd = 2448855.009722;
    const double g = greenwichSiderealAngle(jd);
    // A point at the sidereal angle's longitude in TEME lies on the prime meridian.
    const EarthFixed f =
        temeToEarthFixed({7000 * std::cos(g), 7000 * std::sin(g), 0}, {0, 0, 0}, jd);
    EXPECT_NEAR(f.position[0], 7000, 1e-9);
    EXPECT_NEAR(f.position[1], 0, 1e-9);
    // At rest in TEME, it moves west against the earth at ω·r.
    EXPECT_NEAR(f.velocity[1], -7.292115146706979e-5 * 7000, 1e-12);
    // A geostationary velocity is at rest on the earth.
    const double w = 7.292115146706979e-5, r = 42164.0;
    const EarthFixed geo = temeToEarthFixed({r * std::cos(g), r * std::sin(g), 0},
                                            {-w * r * std::sin(g), w * r * std::cos(g), 0}, jd);
    EXPECT_NEAR(std::hypot(geo.velocity[0], geo.velocity[1]), 0.0, 1e-9);
}

TEST(Sun, PositionOfTheTextbookExample) {
    // 2006-04-02 0h UT: 0.9771945, 0.1924424, 0.0834308 AU (Vallado, example 5-1).
    const Vector3 sun = sunPosition(2453827.5);
    const double au = 149597870.7;
    EXPECT_NEAR(sun[0] / au, 0.9771945, 2e-5);
    EXPECT_NEAR(sun[1] / au, 0.1924424, 2e-5);
    EXPECT_NEAR(sun[2] / au, 0.0834308, 2e-5);
}

TEST(Sun, ShadowBehindTheEarthPenumbraAtItsEdgeLightElsewhere) {
    const Vector3 sun{149597870.7, 0, 0};
    const double r = 6378.137 + 500.0;
    // The shadow's edge at 500 km: the satellite just behind the limb as the
    // sun's centre sees it.
    const double edge = std::asin(6378.137 / r);
    struct Case {
        const char* where;
        Vector3 satellite;
        Shadow shadow;
        bool sunlit;
    } cases[] = {
        {"noon side", {r, 0, 0}, Shadow::Sunlit, true},
        {"midnight", {-r, 0, 0}, Shadow::Umbra, false},
        {"over the terminator", {0, r, 0}, Shadow::Sunlit, true},
        {"at the moon's distance behind the earth", {-384400, 0, 0}, Shadow::Umbra, false},
        {"at the edge, lit half",
         {-r * std::cos(edge), r * std::sin(edge) + 1, 0},
         Shadow::Penumbra,
         true},
        {"at the edge, dark half",
         {-r * std::cos(edge), r * std::sin(edge) - 1, 0},
         Shadow::Penumbra,
         false},
    };
    for (const Case& c : cases) {
        const Illumination light = illumination(c.satellite, sun);
        EXPECT_EQ(light.shadow, c.shadow) << c.where;
        EXPECT_EQ(light.sunlit, c.sunlit) << c.where;
    }
}

}  // namespace
}  // namespace tarvik::orbit
