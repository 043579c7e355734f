-- A box of grenades lying where a zombie died: the player who walks into it gets
-- kGrenades more grenades and the pickup goes away.
local GrenadesPickup = {}
GrenadesPickup.__index = GrenadesPickup

local kGrenades = 2

function GrenadesPickup.new(self, previous)
    return previous or setmetatable({}, GrenadesPickup)
end

function GrenadesPickup:OnTriggerEnter(event)
    if self.taken then
        return
    end
    local other = event.bodyB:gameObject()
    local player = other and other:GetComponent("PlayerController")
    if not player then
        return
    end
    self.taken = true
    player:AddGrenades(kGrenades)
    local go = self:gameObject()
    go:GetScene():RemoveGameObject(go)
end

return GrenadesPickup
