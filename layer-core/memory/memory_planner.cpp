/*
 * Divides the budget among registered owners in one plan run over the locked state. Each group
 * first splits its room among its members into upper and lower shares. Budget passes then hand the
 * free bytes out tier by tier, spare passes measure what actually fits above everyone's current
 * claim, and a trim cuts each grant back to that. Every split goes through fair_share_fill, and
 * the new figures are published into the owners' shared state, returning the listeners of owners
 * whose numbers changed.
 */
#include "layer-core/memory/memory_planner.h"

#include <algorithm>

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

// Tiers run 0 to 3: each multi-pass loop serves only tier p in pass p and opens the final pass to
// every member, so tier 3 is served only there.
constexpr std::uint64_t kTiers = 4;
constexpr std::uint64_t kLastTier = kTiers - 1;

// Saturating helpers keep every sum and difference in range; a shortfall yields 0 instead of
// wrapping.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return saturating_add(a, b); }
std::uint64_t sub(std::uint64_t a, std::uint64_t b) { return saturating_sub(a, b); }

// The working values of one owner during a plan.
struct OwnerPlan {
  std::uint64_t id;
  OwnerEntry* entry;
  bool flagged;
  // Floor, upper and lower group shares all start at what the owner holds plus reserves inside its
  // group; plan_group only raises upper and lower from there.
  std::uint64_t group_floor;
  std::uint64_t group_upper;
  std::uint64_t group_lower;
  // Held plus reserved outside the group; the trim never cuts grant below this.
  std::uint64_t base_grant;
  std::uint64_t base_group_grant = 0;
  std::uint64_t grant = 0;
  std::uint64_t group_grant = 0;
  // total_grant as it stood before the last budget pass; it caps the owner's own-tier spare pass.
  std::uint64_t tier_total = 0;

  const ChargedFigures& figures() const { return entry->figures; }
  // grant plus, for a flagged member, its group grant.
  std::uint64_t total_grant() const { return flagged ? add(grant, group_grant) : grant; }
  std::uint64_t base_total() const { return flagged ? add(base_grant, base_group_grant) : base_grant; }
  std::uint64_t charged_total() const {
    return flagged ? add(figures().charged, figures().group_charged) : figures().charged;
  }
};

OwnerPlan start_plan(const BudgetState& state, std::uint64_t id, OwnerEntry& entry) {
  std::uint64_t floor = add(entry.figures.group_held, entry.group_reserved);
  return {id, &entry, state.flagged(entry), floor, floor, floor, add(entry.figures.held, entry.reserved)};
}

// Splits one group's room twice. Upper passes share what lies above all floors, first each tier's
// group_wanted, then the larger of wanted and desired. Lower passes share what lies above current
// holdings, up to the tier-pass share and finally the upper share. Upper is then capped by what
// the lower passes could place.
void plan_group(const MemoryGroup& group, const std::vector<OwnerPlan*>& members) {
  std::uint64_t charged = 0, floors = 0, holdings = 0;
  std::vector<std::uint64_t> current;
  for (const OwnerPlan* member : members) {
    charged = add(charged, member->figures().group_charged);
    floors = add(floors, member->group_floor);
    // A member counts as already holding its floor or its group charge, whichever is larger.
    current.push_back(std::max(member->group_floor, member->figures().group_charged));
    holdings = add(holdings, current.back());
  }
  std::uint64_t room = sub(group_capacity(group), group_reserve(group, charged));
  std::uint64_t upper_pool = sub(room, floors);
  std::vector<std::uint64_t> wants(members.size());
  for (std::uint64_t pass = 0; pass < kTiers; ++pass) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      OwnerPlan& member = *members[i];
      const ChargedFigures& figures = member.figures();
      if (pass == kLastTier) {
        // Freezes lower at what the tier passes gave, before the desired top-up enlarges upper.
        member.group_lower = member.group_upper;
        wants[i] = sub(std::max(figures.group_wanted, figures.group_desired), member.group_upper);
      } else {
        wants[i] = member.entry->tier == pass ? sub(figures.group_wanted, member.group_upper) : 0;
      }
    }
    FairShareFill fill = fair_share_fill(upper_pool, wants);
    upper_pool = fill.left;
    for (std::size_t i = 0; i < members.size(); ++i)
      members[i]->group_upper = add(members[i]->group_upper, fill.received[i]);
  }
  std::uint64_t lower_pool = sub(room, holdings);
  for (std::uint64_t pass = 0; pass < kTiers; ++pass) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      const OwnerPlan& member = *members[i];
      std::uint64_t share = pass == kLastTier ? member.group_upper
                            : member.entry->tier == pass ? member.group_lower
                                                         : 0;
      wants[i] = sub(share, current[i]);
    }
    FairShareFill fill = fair_share_fill(lower_pool, wants);
    lower_pool = fill.left;
    for (std::size_t i = 0; i < members.size(); ++i) current[i] = add(current[i], fill.received[i]);
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    OwnerPlan& member = *members[i];
    member.group_upper = std::min(current[i], member.group_upper);
    member.group_lower = std::min(member.group_upper, member.group_lower);
  }
}

// Budget passes: tiers 0 to 2 take their wanted bytes and their group lower shares from the
// free pool; the last pass tops flagged members up to their group upper share.
void plan_budget_passes(std::uint64_t free_pool, std::vector<OwnerPlan>& plans) {
  for (std::uint64_t pass = 0; pass < kTiers; ++pass) {
    // Snapshot taken before the final pass, so tier_total leaves out the top-up to group upper
    // shares.
    if (pass == kLastTier)
      for (OwnerPlan& plan : plans) plan.tier_total = plan.total_grant();
    std::vector<std::uint64_t> wants;
    std::vector<std::uint64_t*> targets;
    for (OwnerPlan& plan : plans) {
      // Each owner's grant want precedes its group want, so when a walk's share runs short the
      // grant is served first.
      if (pass != kLastTier && plan.entry->tier == pass) {
        wants.push_back(sub(plan.figures().wanted, plan.grant));
        targets.push_back(&plan.grant);
      }
      // Non-flagged owners never receive group bytes here, and in the last pass only flagged
      // owners' group grants grow.
      if (!plan.flagged || (pass != kLastTier && plan.entry->tier != pass)) continue;
      wants.push_back(sub(pass == kLastTier ? plan.group_upper : plan.group_lower, plan.group_grant));
      targets.push_back(&plan.group_grant);
    }
    FairShareFill fill = fair_share_fill(free_pool, wants);
    free_pool = fill.left;
    for (std::size_t i = 0; i < targets.size(); ++i) *targets[i] = add(*targets[i], fill.received[i]);
  }
}

// Spare passes over what is left above everyone's current charge, then trims each grant
// back to what the owner ended up entitled to.
void plan_spare_and_trim(const BudgetState& state, std::vector<OwnerPlan>& plans) {
  // Example: limit 1000, unowned reservations 100, claims of 300 and 400 leave 200 spare.
  std::uint64_t spare = sub(state.limit, state.unowned_reserved);
  std::vector<std::uint64_t> current, cap;
  for (const OwnerPlan& plan : plans) {
    // Each owner's claim is the larger of its base total and its charged total.
    current.push_back(std::max(plan.base_total(), plan.charged_total()));
    cap.push_back(plan.total_grant());
    spare = sub(spare, current.back());
  }
  std::vector<std::uint64_t> wants(plans.size());
  for (std::uint64_t pass = 0; pass < kTiers; ++pass) {
    for (std::size_t i = 0; i < plans.size(); ++i) {
      std::uint64_t top = pass == kLastTier                ? cap[i]
                          : plans[i].entry->tier == pass ? plans[i].tier_total
                                                         : 0;
      wants[i] = sub(top, current[i]);
    }
    FairShareFill fill = fair_share_fill(spare, wants);
    spare = fill.left;
    for (std::size_t i = 0; i < plans.size(); ++i) current[i] = add(current[i], fill.received[i]);
  }
  for (std::size_t i = 0; i < plans.size(); ++i) {
    OwnerPlan& plan = plans[i];
    // Bytes granted above the reached figure come off the group grant first, down to its base,
    // then off the grant, never below base_grant. E.g. grant 60, group grant 40, base group grant
    // 10, reached 70: over is 30, all taken from the group grant, leaving 60 and 10.
    std::uint64_t over = sub(plan.total_grant(), current[i]);
    std::uint64_t from_group =
        plan.flagged ? std::min(sub(plan.group_grant, plan.base_group_grant), over) : 0;
    plan.group_grant -= from_group;
    plan.grant = std::max(sub(plan.grant, over - from_group), plan.base_grant);
  }
}

// Stores each grant pair and queues the owner's listener when either value changed.
std::vector<SharedCallback> publish_plan(const BudgetState& state, const std::vector<OwnerPlan>& plans) {
  std::vector<SharedCallback> queued;
  for (const OwnerPlan& plan : plans) {
    OwnerSharedState& shared = *plan.entry->shared;
    std::uint64_t old_grant = shared.grant.exchange(plan.grant);
    std::uint64_t old_group_grant = shared.group_grant.exchange(plan.group_grant);
    if ((old_grant != plan.grant || old_group_grant != plan.group_grant) && shared.listener)
      queued.push_back(shared.listener);
  }
  // Allowances are computed after every grant is stored and read the state, not the plans; only a
  // rise queues the listener, and one already queued is not added twice.
  for (const OwnerPlan& plan : plans) {
    OwnerSharedState& shared = *plan.entry->shared;
    std::uint64_t allowance = owner_allowance(state, plan.id);
    std::uint64_t old_allowance = shared.allowance.exchange(allowance);
    if (allowance > old_allowance && shared.listener &&
        std::find(queued.begin(), queued.end(), shared.listener) == queued.end())
      queued.push_back(shared.listener);
  }
  return queued;
}

// What an owner holds or is charged, whichever is more, group figures included for flagged
// members.
std::uint64_t owner_demand(const BudgetState& state, const OwnerEntry& owner) {
  std::uint64_t holding = add(owner.figures.held, owner.reserved);
  std::uint64_t charged = owner.figures.charged;
  if (state.flagged(owner)) {
    holding = add(holding, add(owner.figures.group_held, owner.group_reserved));
    charged = add(charged, owner.figures.group_charged);
  }
  return std::max(holding, charged);
}

}  // namespace

// Example: pool 10, wants {3, 8, 8}. The first walk's share of 3 gives {3, 3, 3} with 1 left; the
// second walk's share is max(1/2, 1) = 1, which goes to the first entry still short, giving {3, 4,
// 3} and 0 left. A walk with a short entry places at least one byte, so the loop ends; empty wants
// or a zero pool return zeros and the whole pool.
FairShareFill fair_share_fill(std::uint64_t pool, std::span<const std::uint64_t> wants) {
  FairShareFill fill{std::vector<std::uint64_t>(wants.size(), 0), pool};
  while (fill.left > 0) {
    std::uint64_t hungry = 0;
    for (std::size_t i = 0; i < wants.size(); ++i) hungry += fill.received[i] < wants[i];
    if (hungry == 0) break;
    std::uint64_t share = std::max<std::uint64_t>(fill.left / hungry, 1);
    for (std::size_t i = 0; i < wants.size(); ++i) {
      std::uint64_t take = std::min({share, wants[i] - fill.received[i], fill.left});
      fill.received[i] += take;
      fill.left -= take;
    }
  }
  return fill;
}

std::vector<SharedCallback> plan_budget(BudgetState& state) {
  std::uint64_t free_pool = state.free_bytes();
  std::vector<OwnerPlan> plans;
  plans.reserve(state.owners.size());
  for (auto& [id, entry] : state.owners) plans.push_back(start_plan(state, id, entry));
  // Owners whose group id matches no listed group never reach plan_group and keep their starting
  // shares.
  for (const auto& [group_id, group] : state.groups) {
    std::vector<OwnerPlan*> members;
    for (OwnerPlan& plan : plans)
      if (plan.entry->group == group_id) members.push_back(&plan);
    plan_group(group, members);
  }
  for (OwnerPlan& plan : plans) {
    // Flagged members start from their group floor and earn the rest in the passes; others get
    // their whole upper share as a fixed base.
    plan.base_group_grant = plan.flagged ? plan.group_floor : plan.group_upper;
    plan.grant = plan.base_grant;
    plan.group_grant = plan.base_group_grant;
  }
  plan_budget_passes(free_pool, plans);
  plan_spare_and_trim(state, plans);
  return publish_plan(state, plans);
}

std::uint64_t owner_allowance(const BudgetState& state, std::uint64_t owner_id) {
  const OwnerEntry& owner = state.owner(owner_id);
  const MemoryGroup* group = state.group_of(owner);
  if (!group) return 0;
  std::uint64_t own_holding = add(owner.figures.group_held, owner.group_reserved);
  std::uint64_t charged = 0, others = 0;
  for (const auto& [id, member] : state.owners) {
    if (member.group != owner.group) continue;
    charged = add(charged, member.figures.group_charged);
    if (id != owner_id)
      others = add(others, std::max(add(member.figures.group_held, member.group_reserved),
                                    member.figures.group_charged));
  }
  // The group's capacity, less the reserve for all members' group charges, less what the other
  // members hold or are charged.
  std::uint64_t room = sub(sub(group_capacity(*group), group_reserve(*group, charged)), others);
  if (group->shares_budget) {
    std::uint64_t demand = 0;
    for (const auto& [id, entry] : state.owners) demand = add(demand, owner_demand(state, entry));
    // A group that shares the budget is also capped by the budget's unclaimed bytes, with this
    // owner's own group claim added back.
    std::uint64_t budget_room = add(sub(sub(state.limit, state.unowned_reserved), demand),
                                    std::max(own_holding, owner.figures.group_charged));
    room = std::min(room, budget_room);
  }
  // Never less than what the owner already holds in its group.
  return std::max(room, own_holding);
}

}  // namespace quib
