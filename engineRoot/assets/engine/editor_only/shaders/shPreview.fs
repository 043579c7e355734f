// The probe preview spheres: the irradiance tile of the probe at the sphere's centre in the
// direction of the surface normal, times the instance colour; with uparam_giPreviewSettings.x = 1
// the visibility moments instead (red the mean distance, green its mean square, in cells).
#include "common.sh"
#include "environment.sh"

uniform vec4 uparam_giPreviewSettings;

void main()
{
    vec2 uv = ProbeTileUV(v_skyDir, normalize(v_normal));
    if (uparam_giPreviewSettings.x > 0.5)
    {
        vec2 moments = textureLod(s_texGIVisibility, uv, 0.0).rg;
        o_color = vec4(moments, 0.0, 1.0);
        return;
    }
    o_color = vec4(ProbeIrradiance(uv) * u_envParams[2].x * v_color0.rgb, 1.0);
}
