// A floor that calls into a floor it does not stand on: linked alone, as every
// floor is, it must fail with the call named.
namespace quavel::link_check_fixture {

void FromAFloorAbove();

void CallsUpward() { FromAFloorAbove(); }

}  // namespace quavel::link_check_fixture
