<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>frame</title>
<style>body{margin:0;font-family:sans-serif;font-size:12px;color:#999;text-align:center;line-height:40px}</style>
</head><body>本页内嵌框架已加载 <span id="loads">0</span> 次
<script>
var loads = Number(localStorage.getItem('partnerFrameLoads') || '0') + 1;
localStorage.setItem('partnerFrameLoads', String(loads));
document.getElementById('loads').textContent = String(loads);
</script></body></html>
