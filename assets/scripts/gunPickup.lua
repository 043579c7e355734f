-- A gun lying where a zombie died: the player who walks into it gets the gun (or more
-- ammunition for the one already held) and the pickup goes away. The prefab sets "gun".
local GunPickup = { __editorInfo = { fields = { gun = Gun } } }
GunPickup.__index = GunPickup

function GunPickup.new(self, previous)
    return previous or setmetatable({}, GunPickup)
end

function GunPickup:OnTriggerEnter(event)
    if self.taken or not self.gun then
        return
    end
    local other = event.bodyB:gameObject()
    local player = other and other:GetComponent("PlayerController")
    if not player then
        return
    end
    self.taken = true
    player:AddGun(self.gun)
    local go = self:gameObject()
    go:GetScene():RemoveGameObject(go)
end

return GunPickup
