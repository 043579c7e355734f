-- A box of grenades lying where a zombie died: the player who walks into it gets
-- kGrenades more grenades and the pickup goes away.
local Pickup = require "pickup"

local GrenadesPickup = {}
GrenadesPickup.__index = GrenadesPickup

local kGrenades = 2

function GrenadesPickup.new(self, previous)
    return previous or setmetatable({}, GrenadesPickup)
end

function GrenadesPickup:OnTriggerEnter(event)
    Pickup.Take(self, event, function(player) player:AddGrenades(kGrenades) end)
end

return GrenadesPickup
