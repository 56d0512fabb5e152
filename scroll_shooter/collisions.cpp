// The collision pass: ship, shots and objects tested against each other
// with axis-aligned boxes whose touching edges count as contact.

#include <vector>

#include "scroll_shooter/game.h"

namespace scroll {

namespace {

struct Box {
  std::int32_t x, y, w, h;
};

// The offset is added in double before truncating toward zero, so -12.5
// becomes -12 and not -13.
Box At(float x, float y, double dx, double dy, std::int32_t w, std::int32_t h) {
  return {Truncate(static_cast<double>(x) + dx), Truncate(static_cast<double>(y) + dy), w, h};
}

bool Touch(const Box& a, const Box& b) { return Overlap(a.x, a.y, a.w, a.h, b.x, b.y, b.w, b.h) != 0.0f; }

Box ShipHitBox(const Game& game) { return At(game.ShipX, game.ShipY, 12.0, 20.0, 6, 6); }
Box ShipBodyBox(const Game& game) { return At(game.ShipX, game.ShipY, 0.0, 0.0, 32, 48); }

bool IsLiveEnemy(const Z& object) { return object.kind >= 3 && object.kind <= 5 && object.hp < 999; }

// Test 1: an enemy shot reaches the ship's hit box.
void ShotHitsShip(Game& game, S& shot) {
  if (shot.kind != 2 || !Touch(ShipHitBox(game), At(shot.x, shot.y, 0.0, 0.0, 6, 6))) return;
  // The shield absorbs the shot without a draw; unshielded, one in three costs a life.
  if (game.Shield < 1 && game.platform.RandInt(3, 1) == 1) {
    --game.Lives;
    Explode(game, Truncate(game.ShipX), Truncate(game.ShipY));
    game.Shield = 180;
  }
  game.ShotList.Remove(&shot);
}

// The enemies that test 2 can hit, in list order, with their boxes. During
// the shot walk nothing moves, nothing leaves ObjectList, hp only falls and
// the only appends are debris, so this set stays exactly the one a walk of
// ObjectList per shot would find; taking it once keeps 400 shots against 50
// enemies to plain box tests.
struct Target {
  Z* object;
  Box box;
};

std::vector<Target> LiveEnemies(Game& game) {
  std::vector<Target> targets;
  game.ObjectList.Walk([&](Z& object) {
    if (IsLiveEnemy(object)) targets.push_back({&object, At(object.x, object.y, 0.0, 0.0, 32, 32)});
  });
  return targets;
}

// Test 2: a ship's shot hits an enemy. The shot goes on through the rest of
// the list and can hit further enemies; removing it twice does nothing.
void ShotHitsEnemies(Game& game, S& shot, const std::vector<Target>& targets) {
  if (shot.kind != 1) return;
  const Box shot_box = At(shot.x, shot.y, 0.0, 0.0, 6, 8);
  for (const Target& target : targets) {
    if (!Touch(target.box, shot_box)) continue;
    game.ShotList.Remove(&shot);
    --target.object->hp;
  }
}

// Test 3: the ship rams an enemy; the enemy explodes here and again when
// UpdateObjects sees the marker.
void ShipRamsEnemy(Game& game, Z& object) {
  if (!IsLiveEnemy(object) || !Touch(At(object.x, object.y, 0.0, 0.0, 32, 32), ShipHitBox(game))) return;
  if (game.Shield < 1) {
    --game.Lives;
    game.Shield = 180;
  }
  Explode(game, Truncate(object.x), Truncate(object.y));
  object.hp = 5000;
}

// Test 4: a bonus is collected, shield or not.
void ShipCollectsBonus(Game& game, Z& object) {
  if (object.kind != 6 || !Touch(At(object.x, object.y, 0.0, 0.0, 24, 24), ShipBodyBox(game))) return;
  game.platform.PlaySound(game.BonusSound);
  game.Score = WrappingAdd(game.Score, 1000);
  game.ObjectList.Remove(&object);
}

}  // namespace

float Overlap(std::int32_t x1, std::int32_t y1, std::int32_t w1, std::int32_t h1, std::int32_t x2, std::int32_t y2,
              std::int32_t w2, std::int32_t h2) {
  // Strict comparisons: boxes sharing an edge or a corner overlap. Sums in
  // 64 bits so that edges near the int32 limits cannot overflow.
  const std::int64_t left1 = x1, top1 = y1, left2 = x2, top2 = y2;
  if (left1 > left2 + w2) return 0.0f;
  if (left1 + w1 < left2) return 0.0f;
  if (top1 > top2 + h2) return 0.0f;
  if (top1 + h1 < top2) return 0.0f;
  return 1.0f;
}

void CheckCollisions(Game& game) {
  const std::vector<Target> targets = LiveEnemies(game);
  game.ShotList.Walk([&](S& shot) {
    ShotHitsShip(game, shot);
    ShotHitsEnemies(game, shot, targets);
  });
  game.ObjectList.Walk([&](Z& object) {
    ShipRamsEnemy(game, object);
    ShipCollectsBonus(game, object);
    // Test 5: spent enemies and run-out debris get the destroyed marker.
    if (object.hp < 1) object.hp = 5000;
  });
}

}  // namespace scroll
