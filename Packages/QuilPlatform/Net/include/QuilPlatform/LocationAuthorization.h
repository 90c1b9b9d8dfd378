#pragma once

namespace quil {

// The location permission that reading a Wi-Fi name needs on some systems.
// Linux asks for none: the status is always authorizedAlways and a request
// answers at once.
class LocationAuthorization {
public:
    enum class Status { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse };

    static Status current() { return Status::authorizedAlways; }
};

} // namespace quil
