-- A gun lying where a zombie died: the player who walks into it gets the gun (or more
-- ammunition for the one already held) and the pickup goes away. The prefab sets "gun".
local Pickup = require "pickup"

local GunPickup = { __editorInfo = { fields = { gun = Gun } } }
GunPickup.__index = GunPickup

function GunPickup.new(self, previous)
    return previous or setmetatable({}, GunPickup)
end

function GunPickup:OnTriggerEnter(event)
    if self.gun then
        Pickup.Take(self, event, function(player) player:AddGun(self.gun) end)
    end
end

return GunPickup
