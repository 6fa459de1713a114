/*
 * Drives a car by setting motor targets on its joints; no force is applied to the chassis
 * directly. apply_player_input edits only steer_target, wheel_speed and driving, update_joints
 * hands those three to the hinge-2 motors, and the next ODE step turns them into motion. Read-outs
 * such as kmh and transform come from the bodies, so they show what the car did, not what was
 * asked of it. place resets pose, joints and targets together and is the last act of construction.
 * The Physics object must outlive the car, because the destructor still uses it.
 */
#include "sim/vehicle.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace kvr {

namespace {

constexpr dReal kChassisMass = 5;
constexpr dReal kWheelMass = 1;
constexpr dReal kSteerForce = 100;       // steering servo force limit
constexpr dReal kSuspensionErp = 0.5;
constexpr dReal kSuspensionCfm = 0.03;
constexpr dReal kPlaceSteerStop = 3;     // front steering stops after placing
constexpr dReal kDriveSteerStop = 2;     // and while driving
constexpr dReal kSteerGain = 5;          // steering servo: velocity per radian of error
constexpr dReal kSteerFudge = 0.25;
constexpr dReal kDriveForce = 50;
constexpr dReal kHoldForce = 10;         // light hold on wheels while not driving

constexpr float kMaxSteer = 1;
constexpr float kMaxForwardWheelSpeed = 35;
constexpr float kMaxBackWheelSpeed = 10;
// kShownKmhPerUnit as the float product the wheel speed has always used.
constexpr float kWheelKmhPerUnit = 3.6f * 3.0f;
constexpr float kAccelerate = 3;   // wheel speed per second of a held key
constexpr float kBrake = 15;       // the same while braking
constexpr float kSteerRate = 0.8f; // steering target per second of a held key
constexpr float kDecay = 0.993f;   // per call without throttle
constexpr float kRestKmh = 2;      // below this the wheels stop without throttle

void set_position(dBodyID b, glm::vec3 p) {
    dBodySetPosition(b, p.x, p.y, p.z);
}

glm::vec3 to_vec3(const dReal* v) {
    return glm::vec3(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

// ODE stores a rotation as rows of four values, the fourth being padding, while glm indexes the
// column first; hence r[row * 4 + col] goes to m[col][row].
glm::mat4 body_transform(dBodyID b) {
    const dReal* r = dBodyGetRotation(b);
    const dReal* p = dBodyGetPosition(b);
    glm::mat4 m(1.0f);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            m[col][row] = static_cast<float>(r[row * 4 + col]);
        }
        m[3][row] = static_cast<float>(p[row]);
    }
    return m;
}

// Steering axis (first) and axle (second) of a hinge-2 joint.
void set_axes(dJointID j, glm::vec3 up, glm::vec3 side) {
    const dVector3 a1 = {up.x, up.y, up.z, 0};
    const dVector3 a2 = {side.x, side.y, side.z, 0};
    dJointSetHinge2Axes(j, a1, a2);
}

// Brings the wheel speed towards 0 by `step` without passing it, so a brake
// never turns into a push the other way; a crawl stops at once.
void brake_towards_zero(OdeCar& car, float step) {
    if (std::abs(car.wheel_speed) < 0.1f) {
        car.wheel_speed = 0;
    } else if (car.wheel_speed > 0) {
        car.wheel_speed = std::max(0.0f, car.wheel_speed - step);
    } else {
        car.wheel_speed = std::min(0.0f, car.wheel_speed + step);
    }
}

void release_drive(OdeCar& car) {
    car.driving = false;
    car.wheel_speed = 0;
}

}  // namespace

OdeCar::OdeCar(Physics& world, const CarParams& p, glm::vec3 pos, glm::vec3 facing)
    : physics(&world), params(p) {
    // Offsets count from the chassis centre, so half an extent is added to each edge distance:
    // length 4 and front_z -0.8 put the front axle 2 - 0.8 = 1.2 ahead of the centre.
    const float w = p.width;
    const float h = p.height;
    const float l = p.length;
    const float front[3] = {w / 2 + p.front_x, p.front_y - h / 2, p.front_z + l / 2};
    const float rear[3] = {w / 2 + p.rear_x, p.rear_y - h / 2, p.rear_z - l / 2};
    for (int i = 0; i < 4; ++i) {
        const float* o = i < 2 ? front : rear;
        wheel_offsets[i][0] = (i % 2 == 0) ? o[0] : -o[0];  // left wheels on +X
        wheel_offsets[i][1] = o[1];
        wheel_offsets[i][2] = o[2];
    }

    dMass mass;
    chassis = dBodyCreate(world.world);
    dMassSetZero(&mass);
    // Density 1 only gives the inertia its shape; dMassAdjust then scales it to the fixed total,
    // so a bigger car is no heavier.
    dMassSetBox(&mass, 1, w, h, l);
    dMassAdjust(&mass, kChassisMass);
    dBodySetMass(chassis, &mass);
    dGeomID box = dCreateBox(world.space, w, h, l);
    dGeomSetBody(box, chassis);
    geoms.push_back(box);

    for (int i = 0; i < 4; ++i) {
        wheels[i] = dBodyCreate(world.world);
        dMassSetZero(&mass);
        dMassSetSphere(&mass, 1, p.wheel_radius);
        dMassAdjust(&mass, kWheelMass);
        dBodySetMass(wheels[i], &mass);
        dGeomID sphere = dCreateSphere(world.space, p.wheel_radius);
        dGeomSetBody(sphere, wheels[i]);
        geoms.push_back(sphere);
    }
    world.car_geoms.insert(world.car_geoms.end(), geoms.begin(), geoms.end());

    for (int i = 0; i < 4; ++i) {
        // No joint group: the contact group is emptied after each step, but these joints must last
        // as long as the car.
        joints[i] = dJointCreateHinge2(world.world, nullptr);
        dJointAttach(joints[i], chassis, wheels[i]);
    }
    place(pos, facing);
}

OdeCar::~OdeCar() {
    // Unregister while the handles are still valid, then destroy joints, geoms and bodies in that
    // order, so nothing left refers to a body already gone.
    physics->unmark_car_geoms(geoms);
    for (dJointID j : joints) {
        dJointDestroy(j);
    }
    for (dGeomID g : geoms) {
        dGeomDestroy(g);
    }
    for (dBodyID b : wheels) {
        dBodyDestroy(b);
    }
    dBodyDestroy(chassis);
}

void OdeCar::place(glm::vec3 pos, glm::vec3 facing) {
    const glm::mat3 basis = basis_from_forward(facing);
    dMatrix3 r;
    to_ode_rotation(basis, r);
    auto rest = [&](dBodyID b, glm::vec3 at) {
        set_position(b, at);
        dBodySetRotation(b, r);
        dBodySetLinearVel(b, 0, 0, 0);
        dBodySetAngularVel(b, 0, 0, 0);
    };
    rest(chassis, pos);
    for (int i = 0; i < 4; ++i) {
        const glm::vec3 at =
            pos + basis * glm::vec3(wheel_offsets[i][0], wheel_offsets[i][1], wheel_offsets[i][2]);
        rest(wheels[i], at);
        // ODE stores anchor and axes relative to the current pose of both bodies, so chassis and
        // wheel must already stand in place. Set earlier, the joint would drag the wheel back to
        // its old spot.
        dJointSetHinge2Anchor(joints[i], at.x, at.y, at.z);
        set_axes(joints[i], basis[1], basis[0]);
        dJointSetHinge2Param(joints[i], dParamFMax, kSteerForce);
        dJointSetHinge2Param(joints[i], dParamSuspensionERP, kSuspensionErp);
        dJointSetHinge2Param(joints[i], dParamSuspensionCFM, kSuspensionCfm);
        // The rear wheels cannot steer.
        const dReal stop = i < 2 ? kPlaceSteerStop : 0;
        dJointSetHinge2Param(joints[i], dParamLoStop, -stop);
        dJointSetHinge2Param(joints[i], dParamHiStop, stop);
    }
    steer_target = 0;
    wheel_speed = 0;
}

void OdeCar::update_joints() {
    for (int i = 0; i < 2; ++i) {
        dJointSetHinge2Param(joints[i], dParamLoStop, -kDriveSteerStop);
        dJointSetHinge2Param(joints[i], dParamHiStop, kDriveSteerStop);
        // A proportional servo: the motor speed is five times the remaining angle, so 0.2 rad of
        // error asks for 1 rad/s and the wheel slows as it arrives.
        const dReal error = steer_target - dJointGetHinge2Angle1(joints[i]);
        dJointSetHinge2Param(joints[i], dParamVel, error * kSteerGain);
        dJointSetHinge2Param(joints[i], dParamFudgeFactor, kSteerFudge);
    }
    // With front drive the rear rolling motors are left at ODE's default force of zero, so those
    // wheels turn freely, even under braking.
    const int driven = params.front_drive ? 2 : 4;
    for (int i = 0; i < driven; ++i) {
        dJointSetHinge2Param(joints[i], dParamVel2, driving ? wheel_speed : 0);
        dJointSetHinge2Param(joints[i], dParamFMax2, driving ? kDriveForce : kHoldForce);
    }
    if (driving) {
        // Keep the rear axles square to the chassis as it tilts and turns.
        const dReal* r = dBodyGetRotation(chassis);
        const glm::vec3 side(r[0], r[4], r[8]);
        const glm::vec3 up(r[1], r[5], r[9]);
        set_axes(joints[2], up, side);
        set_axes(joints[3], up, side);
    }
}

float OdeCar::kmh() const {
    const dReal* v = dBodyGetLinearVel(chassis);
    const double speed = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    return static_cast<float>(speed * 3.6 * 3.0);
}

// Shown km/h over radius over 10.8, negated because forward is negative: 54 km/h on a radius of
// 0.5 gives -10. Unless driving is set, update_joints still asks the wheels for zero.
void OdeCar::set_kmh(float kmh) {
    wheel_speed = -kmh / params.wheel_radius / kWheelKmhPerUnit;
}

glm::vec3 OdeCar::position() const {
    return to_vec3(dBodyGetPosition(chassis));
}

glm::vec3 OdeCar::velocity() const {
    return to_vec3(dBodyGetLinearVel(chassis));
}

glm::quat OdeCar::rotation() const {
    const dReal* q = dBodyGetQuaternion(chassis);  // w, x, y, z
    return glm::quat(static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
                     static_cast<float>(q[3]));
}

glm::vec3 OdeCar::forward() const {
    const dReal* r = dBodyGetRotation(chassis);
    return glm::vec3(r[2], r[6], r[10]);
}

glm::mat4 OdeCar::transform() const {
    return body_transform(chassis);
}

glm::mat4 OdeCar::wheel_transform(int i) const {
    return body_transform(wheels[i]);
}

// The steering sign is flipped against steer_target: a wheel settled at a target of 0.3 reports
// -0.3.
glm::vec2 OdeCar::wheel_angles(int i) const {
    return glm::vec2(-dJointGetHinge2Angle1(joints[i]), dJointGetHinge2Angle2(joints[i]));
}

// All five bodies switch together: ODE wakes a disabled body jointed to an enabled one, so a
// partly disabled car would come back to life.
void OdeCar::set_enabled(bool on) {
    for (dBodyID b : {chassis, wheels[0], wheels[1], wheels[2], wheels[3]}) {
        if (on) {
            dBodyEnable(b);
        } else {
            dBodyDisable(b);
        }
    }
}

bool OdeCar::owns(dBodyID b) const {
    return b == chassis || std::find(wheels.begin(), wheels.end(), b) != wheels.end();
}

void apply_player_input(OdeCar& car, const DriveInput& in, double dt, bool paused) {
    // Limits are applied on entry, to the result of the last call, so a value can pass its limit
    // by one call's change until the next call brings it back.
    car.steer_target = std::clamp(car.steer_target, -kMaxSteer, kMaxSteer);
    car.wheel_speed = std::clamp(car.wheel_speed, -kMaxForwardWheelSpeed, kMaxBackWheelSpeed);
    if (paused) {
        if (in.stop) {
            release_drive(car);
        }
        return;
    }
    const float frame = static_cast<float>(dt);
    const float accelerate = kAccelerate * frame;
    const float brake = kBrake * frame;

    if (in.analog) {
        // Quadratic steering for fine control near the centre, at most 1/3.
        const float s = std::clamp(in.steer_axis, -100.0f, 100.0f) / 10;
        // Multiplying by the absolute value keeps the sign: an axis of 50 gives 25 / 300 = 0.083
        // rad.
        car.steer_target = s * std::abs(s) / 300;
        if (in.stop) {
            release_drive(car);
            return;
        }
        car.driving = true;
        // Ten throttle notches each way; the change is per call.
        const float notch = std::floor(std::clamp(in.throttle_axis, -100.0f, 100.0f) / 10);
        // floor rounds downwards, so an axis of -35 is notch -4 and adds -0.04, while +35 is notch
        // 3 and adds 0.03.
        float change = notch / 100;
        if (in.throttle_axis * car.wheel_speed < 0) {
            change *= 4;  // the axis opposes the rolling direction
        }
        car.wheel_speed += change;
        if (notch == 0) {
            car.wheel_speed *= kDecay;
        }
        if (in.brake) {
            brake_towards_zero(car, brake);
        }
        return;
    }

    // Returning to centre and reversing a turn are faster than turning in.
    const float steer = kSteerRate * frame;
    if (in.steer_plus) {
        car.steer_target += car.steer_target < 0 ? 3 * steer : steer;
    } else if (in.steer_minus) {
        car.steer_target -= car.steer_target > 0 ? 3 * steer : steer;
    } else {
        // Halved per call whatever dt is: 0.8 falls to 0.1 in three calls.
        car.steer_target *= 0.5f;
    }
    if (in.stop) {
        release_drive(car);
        return;
    }
    // The order decides between held keys: back beats forward, and brake overrides both. Throttle
    // against the rolling direction uses the brake rate until the speed crosses zero, then the
    // slower one.
    if (in.back) {
        car.driving = true;
        if (in.brake) {
            brake_towards_zero(car, brake);
        } else {
            car.wheel_speed += car.wheel_speed < 0 ? brake : accelerate;
        }
    } else if (in.brake) {
        car.driving = true;
        brake_towards_zero(car, brake);
    } else if (in.forward) {
        car.driving = true;
        car.wheel_speed -= car.wheel_speed > 0 ? brake : accelerate;
    } else {
        // Rolling freely: the motor (if engaged) follows a decaying speed and
        // finally holds the wheels still.
        car.wheel_speed *= kDecay;
        // Measured on the chassis, not the wheel target, so a car rolling downhill faster than
        // this keeps its decaying target. driving is untouched: an engaged motor then holds the
        // wheels with the full drive force.
        if (car.kmh() < kRestKmh) {
            car.wheel_speed = 0;
        }
    }
}

}  // namespace kvr
