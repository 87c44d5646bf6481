// Planar YUV 4:2:0 to RGB with BT.601 video-range coefficients, the same
// 1/64 fixed-point constants as the still-image conversion, so the picture
// on screen and a still of it agree. Chroma 128 carries no colour.
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec2 TexCoordOut;
uniform sampler2D Tex_Y;
uniform sampler2D Tex_U;
uniform sampler2D Tex_V;
uniform float Brightness;

void main(void) {
    // Samples are 0..1; each constant is the 1/64 fixed-point one over 64 * 255.
    float y = texture2D(Tex_Y, TexCoordOut).r * (74.0 / 64.0);
    float u = texture2D(Tex_U, TexCoordOut).r;
    float v = texture2D(Tex_V, TexCoordOut).r;
    vec3 rgb = vec3(y + (102.0 / 64.0) * v - (13034.0 / 16320.0),
                    y - (52.0 / 64.0) * v - (25.0 / 64.0) * u + (9895.0 / 16320.0),
                    y + (129.0 / 64.0) * u - (16483.0 / 16320.0));
    gl_FragColor = vec4(clamp(rgb * Brightness, 0.0, 1.0), 1.0);
}
